// The command bytes of the parent channel, unique only within their phase, and the status
// bytes of a FILE_ID.DIZ extraction.
#pragma once

// Phase 1: from the start to CMD_DIALOG_DONE.
#define CMD_SETTINGS 1
#define CMD_FIRST_AREA 2
#define CMD_NEXT_AREA 3
#define CMD_FIND_AREA 4
#define CMD_EXTRACT_DIZ 6
#define CMD_DIALOG_DONE 7

// Phase 2: from CMD_DIALOG_DONE to CMD_END.
#define CMD_HATCH 1
#define CMD_END 2

// Replies to CMD_EXTRACT_DIZ; any other value is an unexpected error of the parent, which the
// caller reports (it is no failure of the channel).
#define DIZ_UNPACK_FAILED 3
#define DIZ_NOT_FOUND 4
#define DIZ_UNKNOWN_ARCHIVE 5
#define DIZ_OK 6
