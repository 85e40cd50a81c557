// The repository name as it may be shown: a server repository's URL may
// carry a password (postgresql://user:secret@host/db or ?password=secret);
// every printed copy shows "****" in its place.
#pragma once

#include <string>

inline std::string shownDatabaseName(const std::string& name) {
  std::string s = name;
  size_t scheme = s.find("://");
  if (scheme == std::string::npos) return s;
  size_t start = scheme + 3;
  size_t end = s.find_first_of("/?", start);
  if (end == std::string::npos) end = s.size();
  size_t at = s.rfind('@', end);
  if (at != std::string::npos && at >= start) {
    size_t colon = s.find(':', start);
    if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "****");
  }
  for (size_t q = s.find('?'); q != std::string::npos && q < s.size();) {
    size_t item = q + 1;
    size_t next = s.find('&', item);
    if (next == std::string::npos) next = s.size();
    if (s.compare(item, 9, "password=") == 0 && item + 9 <= next) {
      s.replace(item + 9, next - item - 9, "****");
      next = item + 13;
    }
    q = next < s.size() ? next : std::string::npos;
  }
  return s;
}
