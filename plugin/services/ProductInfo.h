#pragma once

// The product's identity as the editor's services present it to the outside: the
// version in the update request and the addresses the editor links to.
namespace ProductInfo
{
inline constexpr const char* version = "1.1.1";
inline constexpr const char* makerFolderName = "Quernworks";
inline constexpr const char* productName = "Cindergate";
inline constexpr const char* updateProductWord = "cindergate";

// The maker's site is the one the installer links to. The update service, the chat
// and the other addresses are not settled yet; until they are they lie under the
// reserved ".example" domain, which never resolves: the update check reports
// "connection error" and no request reaches a stranger's server.
inline constexpr const char* updateServerBase = "https://updates.quernworks.example";
inline constexpr const char* makerSiteAddress = "https://quernworks.com/";
inline constexpr const char* makerSiteDomain = "quernworks.com";
inline constexpr const char* communityAddress = "https://chat.quernworks.example/invite";
inline constexpr const char* personalSiteAddress = "https://maker.quernworks.example";
inline constexpr const char* personalSiteDomain = "maker.quernworks.example";
inline constexpr const char* contactEmail = "hello@quernworks.example";
}
