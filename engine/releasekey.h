#pragma once

#include <QByteArray>

namespace releasekey {

// The raw public key the build was given (CMake setting TALVO_RELEASE_KEY); empty when the
// updater was built without one.
QByteArray BuiltIn();

} // namespace releasekey
