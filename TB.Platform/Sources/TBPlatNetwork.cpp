#include "TBPlatNetwork.h"

#include <curl/curl.h>

namespace TBPlat
{

void NetworkStartup()
{
    // curl_global_init is not thread-safe; the static's guard runs it once.
    static bool const started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)started;
}

} // namespace TBPlat
