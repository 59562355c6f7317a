// Placeholder until the dialog window lands: behaves as "Don't send".
#include "crash_dialog.h"

namespace client {

bool ShowCrashDialog(const CrashDialogInput&, const SendAction&) { return false; }

}  // namespace client
