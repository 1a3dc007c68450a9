// Ids of the hatch dialog's resource and controls.
#pragma once

#define DLG_HATCH 100
#define EF_POSITION 101
#define CB_AREA 102
#define RB_COPY 103
#define RB_MOVE 104
#define RB_NORMAL 105
#define EF_FILE 106
#define PB_BROWSE 107
#define EF_REPL 108
#define CK_NOLOC 109
#define EF_DESC 110
#define MLE_LONGDESC 111
#define PB_ARCDIZ 112
#define PB_FILESBBS 113
#define PB_FILE 114
#define PB_PREV 115
#define PB_NEXT 116
#define PB_COPY 117
