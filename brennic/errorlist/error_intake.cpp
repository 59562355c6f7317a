#include "errorlist/error_intake.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

ErrorNode* ErrorNode::Make(const wchar_t* id, const wchar_t* info, const SYSTEMTIME& time) {
  if (id == nullptr) id = L"";
  if (info == nullptr) info = L"";
  size_t idLength = std::wcslen(id);
  size_t infoLength = std::wcslen(info);
  size_t units = idLength + infoLength + 2;
  if (units > (static_cast<size_t>(-1) - sizeof(ErrorNode)) / sizeof(wchar_t)) return nullptr;
  void* block = std::malloc(sizeof(ErrorNode) + units * sizeof(wchar_t));
  if (block == nullptr) return nullptr;
  ErrorNode* node = new (block) ErrorNode();
  node->time = time;
  node->idLength = idLength;
  std::memcpy(node->text, id, (idLength + 1) * sizeof(wchar_t));
  std::memcpy(node->text + idLength + 1, info, (infoLength + 1) * sizeof(wchar_t));
  return node;
}

void ErrorNode::Free(BackgroundQueue::Node* node) { std::free(static_cast<ErrorNode*>(node)); }

// An event the heap has no room for is the only one ever dropped: nothing could
// hold it, and the caller's thread is no place to raise an error.
void QueueErrorEvent(CErrorList& list, const wchar_t* id, const wchar_t* info) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  ErrorNode* node = ErrorNode::Make(id, info, now);
  if (node != nullptr) list.queue.Submit(node);
}
