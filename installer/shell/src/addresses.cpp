/*
 * Judges an address by the parts GLib's parser finds, not by its text. The own page needs the page
 * scheme, host "app", no port, no user part, and the path "/" or "/index.html". An outside address
 * needs one of four schemes. An address that does not parse passes neither check.
 */
#include "addresses.hpp"

#include <glib.h>

#include <string>

namespace installer::shell {

bool isOwnPage(std::string_view address) {
    // The view is copied because g_uri_parse needs a terminated string.
    const std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const std::string path = g_uri_get_path(uri);
    const bool own = scheme != nullptr && kPageScheme == scheme && host != nullptr && std::string_view(host) == "app" &&
                     g_uri_get_port(uri) == -1 && g_uri_get_userinfo(uri) == nullptr &&
                     (path == "/" || path == "/index.html");
    g_uri_unref(uri);
    return own;
}

bool opensOutside(std::string_view address) {
    const std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    const std::string scheme = g_uri_get_scheme(uri);  // lower-cased by the parser
    g_uri_unref(uri);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace installer::shell
