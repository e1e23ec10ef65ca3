#include "ui/ruzuroruzaza.h"

// The reactions of the pages to the engine and to the user arrive with the dialog's behaviour;
// until then these slots are connected but change nothing.

void RUZuroRuzaza::SelectInstallPath() {}
void RUZuroRuzaza::OnDownloadClientBtnClicked() {}
void RUZuroRuzaza::OnReceiveInstallFail(QString /*errMsg*/) {}
void RUZuroRuzaza::OnCheckUpdateEnd() {}
void RUZuroRuzaza::OnCheckUpdateStart() {}
void RUZuroRuzaza::OnDisplayUpdateFile(std::vector<QString>* VecFiles)
{
    delete VecFiles; // the engine hands the list over with the signal
}
void RUZuroRuzaza::OnDisplayProgress() {}
void RUZuroRuzaza::OnEndDownload() {}
void RUZuroRuzaza::OnReceiveUpdateFiles() {}
void RUZuroRuzaza::OnReceiveInstallStart() {}
void RUZuroRuzaza::OnReceiveInstallSuccess(QString /*exePath*/) {}
void RUZuroRuzaza::OnStartDownload() {}
void RUZuroRuzaza::OnReceiveUpdateStart() {}
void RUZuroRuzaza::OnUpdateDownloadProgress(int /*value*/) {}
void RUZuroRuzaza::OnQuitDialog() {}
void RUZuroRuzaza::OnTipInstall() {}
void RUZuroRuzaza::OnPathLineEditTextChanged() {}
void RUZuroRuzaza::CalNeedSpace(QString /*strSize*/) {}
