// Which endpoints the Drive client accepts: TLS anywhere, plain HTTP only to this computer.
#include "destinations/http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace halvora {
namespace {

TEST(EnderecoDrive, HttpSoParaOProprioComputador) {
    for (const char* url : {"https://www.googleapis.com", "https://oauth2.googleapis.com/token",
                            "http://127.0.0.1:8080", "http://127.10.20.30/token", "http://localhost:9/x",
                            "http://LOCALHOST", "http://[::1]:8080/token"}) {
        EXPECT_NO_THROW(verificar_endereco(url)) << url;
    }
    for (const char* url : {"http://www.googleapis.com", "http://10.0.0.1", "http://128.0.0.1",
                            "http://127.0.0.1.nip.io", "http://localhost.example.com", "http://127.0.0.1@example.com",
                            "http://[::2]", "ftp://127.0.0.1", "file:///etc/passwd", "www.googleapis.com", ""}) {
        EXPECT_THROW(verificar_endereco(url), std::runtime_error) << url;
    }
}

}  // namespace
}  // namespace halvora
