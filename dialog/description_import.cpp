// Description import from FILES.BBS, the archive's FILE_ID.DIZ or a text file (placeholder
// until it is written).
#include "dialog/dialog_commands.h"

void importDescription(DialogState&, int) {}
