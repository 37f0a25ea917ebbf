/*
 * Searches every row but the last one by one. Any id not found there, 0 included, gets the last
 * row's index.
 */
#include "update/language_endpoints.h"

std::size_t LanguageEndpointsIndex(int languageId)
{
    const std::size_t fallback = kLanguageEndpoints.size() - 1;
    for (std::size_t i = 0; i < fallback; ++i) {
        if (kLanguageEndpoints[i].languageId == languageId) return i;
    }
    return fallback;
}
