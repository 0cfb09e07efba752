#include "payload/config.h"

namespace zan {

std::array<std::uint8_t, kTrailerSize> TrailerBuffer{};
TTrailerConfig TrailerConfig;
TPublishedConfig Published;
std::string ExeName;
bool DebugMode = false;

}  // namespace zan
