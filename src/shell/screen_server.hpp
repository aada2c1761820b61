#pragma once

#include <memory>

#include "app/other_screens/http_server.hpp"

namespace vantreo {

// The server of other screens with this program's screen page and QR codes; what each shell
// starts (see ScreenHttpServer for how to drive it).
std::unique_ptr<ScreenHttpServer> makeScreenServer();

}  // namespace vantreo
