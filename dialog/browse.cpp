// File selection for Browse and the "~File" import (placeholder until it is written).
#include "dialog/dialog_commands.h"

void browse(DialogState&) {}

int chooseFile(DialogState&, const char*, char*, std::size_t) { return 0; }
