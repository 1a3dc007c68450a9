// The hatch dialog's resource: template 100 with its frame and every control.
#pragma once

#include "platform/pm/pm.h"

// Dialog 100 in template order (also z-order and tab order), code page 437.
extern const DLGTEMPLATE hatchDialogTemplate;
