/*
 * Makes a UUID with UuidCreate and writes it as 36 lowercase hex characters in 8-4-4-4-12 groups,
 * which fits the 40-byte buffer.
 */
#include "random_id.h"

#include <windows.h>
#include <rpc.h>

#include <cstdio>

namespace delivery {

std::string NewGuid() {
  UUID id;
  UuidCreate(&id);
  char text[40];
  _snprintf_s(text, sizeof text, _TRUNCATE, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
              static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
              id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

}  // namespace delivery
