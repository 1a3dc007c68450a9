// The dialog's instance data: the chain of requests being edited and what the dialog needs
// of the run. The run creates it, the dialog finds it in its window data.
#pragma once

#include <cstdint>

#include "link/records.h"
#include "platform/pm/pm.h"

class ParentChannel;

struct DialogState {
  RequestNode* head = nullptr;      // first request; null when the chain is empty
  RequestNode* tail = nullptr;      // last request; null when the chain is empty
  RequestNode* current = nullptr;   // the request on show; null when the chain is empty
  std::int32_t index = 0;           // 1-based position of current; 0 when empty
  std::int32_t count = 0;           // requests in the chain
  BbsSettings* settings = nullptr;  // owned: the parent's settings
  ParentChannel* link = nullptr;    // the run's channel (not owned)
  HAB hab = 0;
  HWND hwnd = 0;       // the dialog window, set at its start
  HWND lastFocus = 0;  // the window that lost the focus at the latest change
};

// How the state reaches the dialog: a 16-bit size holding the record's size, then the
// pointer, packed.
#pragma pack(push, 1)
struct DialogCreateParams {
  USHORT size;
  DialogState* state;
};
#pragma pack(pop)
static_assert(sizeof(DialogCreateParams) == 2 + sizeof(void*), "packed creation data");
