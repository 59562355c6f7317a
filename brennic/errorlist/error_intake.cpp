#include "errorlist/error_intake.h"

void QueueErrorEvent(CErrorList& list, const wchar_t* id, const wchar_t* info) {
  ErrorNode* node = new ErrorNode();
  node->record.id = id != nullptr ? id : L"";
  node->record.info = info != nullptr ? info : L"";
  GetSystemTime(&node->record.time);
  list.queue.Submit(node);
}
