#pragma once

typedef void CURL;

namespace engine {

// Makes a transfer a web transfer: http and https only, on the first request
// and on every redirect (no local files, no other services reached with
// chosen bytes), and a moved resource fetched from where it went, at most 10
// redirects away.
void useWebOnly(CURL* curl);

}  // namespace engine
