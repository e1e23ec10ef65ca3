// Following redirects: each hop is logged; a target that is not http:// ends the download.
#include "download/httpdownloader.h"

#include "download/httpheader.h"
#include "download/redirect.h"

// Checks one redirect answer and leaves its resolved target in m_strRedirect, where NextHop picks
// it up. kRedirected means there is a target to go on with; 8 stands for a missing Location and 2
// for one that Resolve turns down.
int CHTTPDownloader::TakeRedirect(const std::string& url, const httpheader::ResponseInfo& info)
{
    if (info.location.empty()) {
        Log(1, "<error> The redirect (%d) from [%s] names no Location.", info.nStatus, url.c_str());
        return 8;
    }
    if (!redirect::Resolve(url, info.location, m_strRedirect)) {
        Log(1, "<error> The redirect (%d) from [%s] to [%s] is not followed: only http:// addresses are.",
            info.nStatus, url.c_str(), info.location.c_str());
        return 2;
    }
    Log(1, "<Info> Redirect (%d) from [%s] to [%s].", info.nStatus, url.c_str(), m_strRedirect.c_str());
    return kRedirected;
}

bool CHTTPDownloader::NextHop(int hop, std::string& url)
{
    // With kMaxHops at 5, a hop of 4 still passes and 5 ends the chain, leaving url unchanged.
    if (hop >= redirect::kMaxHops) {
        Log(1, "<error> More than %d redirects; the last one led to [%s].", redirect::kMaxHops,
            m_strRedirect.c_str());
        return false;
    }
    url = m_strRedirect;
    return true;
}
