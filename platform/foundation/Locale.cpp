/*
 * Works out the user's language and region from the environment and turns region codes into
 * English names. The environment variables are tried in order of precedence, and the first one
 * with text is parsed into a lower-case language and an optional upper-case region. Names that do
 * not parse become English without a region, so callers get a usable locale in every case. The
 * preferred language list puts the entries of LANGUAGE through the same parser and ends with the
 * environment's own locale. Region names come from a fixed table searched by code.
 */
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace fnd {

namespace {

// One row of the table below. The search compares code as text, so a new row has to go in at its
// sorted place or lookups may miss it and its neighbours.
struct RegionName {
    const char* code;
    const char* name;
};

// ISO 3166-1 alpha-2 codes with their English display names, sorted by code for the binary search.
constexpr RegionName kEnglishRegionNames[] = {
    {"AD", "Andorra"},
    {"AE", "United Arab Emirates"},
    {"AF", "Afghanistan"},
    {"AG", "Antigua & Barbuda"},
    {"AI", "Anguilla"},
    {"AL", "Albania"},
    {"AM", "Armenia"},
    {"AO", "Angola"},
    {"AQ", "Antarctica"},
    {"AR", "Argentina"},
    {"AS", "American Samoa"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"AW", "Aruba"},
    {"AX", "Åland Islands"},
    {"AZ", "Azerbaijan"},
    {"BA", "Bosnia & Herzegovina"},
    {"BB", "Barbados"},
    {"BD", "Bangladesh"},
    {"BE", "Belgium"},
    {"BF", "Burkina Faso"},
    {"BG", "Bulgaria"},
    {"BH", "Bahrain"},
    {"BI", "Burundi"},
    {"BJ", "Benin"},
    {"BL", "St. Barthélemy"},
    {"BM", "Bermuda"},
    {"BN", "Brunei"},
    {"BO", "Bolivia"},
    {"BQ", "Caribbean Netherlands"},
    {"BR", "Brazil"},
    {"BS", "Bahamas"},
    {"BT", "Bhutan"},
    {"BV", "Bouvet Island"},
    {"BW", "Botswana"},
    {"BY", "Belarus"},
    {"BZ", "Belize"},
    {"CA", "Canada"},
    {"CC", "Cocos (Keeling) Islands"},
    {"CD", "Congo - Kinshasa"},
    {"CF", "Central African Republic"},
    {"CG", "Congo - Brazzaville"},
    {"CH", "Switzerland"},
    {"CI", "Côte d’Ivoire"},
    {"CK", "Cook Islands"},
    {"CL", "Chile"},
    {"CM", "Cameroon"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"CR", "Costa Rica"},
    {"CU", "Cuba"},
    {"CV", "Cape Verde"},
    {"CW", "Curaçao"},
    {"CX", "Christmas Island"},
    {"CY", "Cyprus"},
    {"CZ", "Czechia"},
    {"DE", "Germany"},
    {"DJ", "Djibouti"},
    {"DK", "Denmark"},
    {"DM", "Dominica"},
    {"DO", "Dominican Republic"},
    {"DZ", "Algeria"},
    {"EC", "Ecuador"},
    {"EE", "Estonia"},
    {"EG", "Egypt"},
    {"EH", "Western Sahara"},
    {"ER", "Eritrea"},
    {"ES", "Spain"},
    {"ET", "Ethiopia"},
    {"FI", "Finland"},
    {"FJ", "Fiji"},
    {"FK", "Falkland Islands"},
    {"FM", "Micronesia"},
    {"FO", "Faroe Islands"},
    {"FR", "France"},
    {"GA", "Gabon"},
    {"GB", "United Kingdom"},
    {"GD", "Grenada"},
    {"GE", "Georgia"},
    {"GF", "French Guiana"},
    {"GG", "Guernsey"},
    {"GH", "Ghana"},
    {"GI", "Gibraltar"},
    {"GL", "Greenland"},
    {"GM", "Gambia"},
    {"GN", "Guinea"},
    {"GP", "Guadeloupe"},
    {"GQ", "Equatorial Guinea"},
    {"GR", "Greece"},
    {"GS", "South Georgia & South Sandwich Islands"},
    {"GT", "Guatemala"},
    {"GU", "Guam"},
    {"GW", "Guinea-Bissau"},
    {"GY", "Guyana"},
    {"HK", "Hong Kong"},
    {"HM", "Heard & McDonald Islands"},
    {"HN", "Honduras"},
    {"HR", "Croatia"},
    {"HT", "Haiti"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IM", "Isle of Man"},
    {"IN", "India"},
    {"IO", "British Indian Ocean Territory"},
    {"IQ", "Iraq"},
    {"IR", "Iran"},
    {"IS", "Iceland"},
    {"IT", "Italy"},
    {"JE", "Jersey"},
    {"JM", "Jamaica"},
    {"JO", "Jordan"},
    {"JP", "Japan"},
    {"KE", "Kenya"},
    {"KG", "Kyrgyzstan"},
    {"KH", "Cambodia"},
    {"KI", "Kiribati"},
    {"KM", "Comoros"},
    {"KN", "St. Kitts & Nevis"},
    {"KP", "North Korea"},
    {"KR", "South Korea"},
    {"KW", "Kuwait"},
    {"KY", "Cayman Islands"},
    {"KZ", "Kazakhstan"},
    {"LA", "Laos"},
    {"LB", "Lebanon"},
    {"LC", "St. Lucia"},
    {"LI", "Liechtenstein"},
    {"LK", "Sri Lanka"},
    {"LR", "Liberia"},
    {"LS", "Lesotho"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"LV", "Latvia"},
    {"LY", "Libya"},
    {"MA", "Morocco"},
    {"MC", "Monaco"},
    {"MD", "Moldova"},
    {"ME", "Montenegro"},
    {"MF", "St. Martin"},
    {"MG", "Madagascar"},
    {"MH", "Marshall Islands"},
    {"MK", "North Macedonia"},
    {"ML", "Mali"},
    {"MM", "Myanmar (Burma)"},
    {"MN", "Mongolia"},
    {"MO", "Macao"},
    {"MP", "Northern Mariana Islands"},
    {"MQ", "Martinique"},
    {"MR", "Mauritania"},
    {"MS", "Montserrat"},
    {"MT", "Malta"},
    {"MU", "Mauritius"},
    {"MV", "Maldives"},
    {"MW", "Malawi"},
    {"MX", "Mexico"},
    {"MY", "Malaysia"},
    {"MZ", "Mozambique"},
    {"NA", "Namibia"},
    {"NC", "New Caledonia"},
    {"NE", "Niger"},
    {"NF", "Norfolk Island"},
    {"NG", "Nigeria"},
    {"NI", "Nicaragua"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NP", "Nepal"},
    {"NR", "Nauru"},
    {"NU", "Niue"},
    {"NZ", "New Zealand"},
    {"OM", "Oman"},
    {"PA", "Panama"},
    {"PE", "Peru"},
    {"PF", "French Polynesia"},
    {"PG", "Papua New Guinea"},
    {"PH", "Philippines"},
    {"PK", "Pakistan"},
    {"PL", "Poland"},
    {"PM", "St. Pierre & Miquelon"},
    {"PN", "Pitcairn"},
    {"PR", "Puerto Rico"},
    {"PS", "Palestinian Territories"},
    {"PT", "Portugal"},
    {"PW", "Palau"},
    {"PY", "Paraguay"},
    {"QA", "Qatar"},
    {"RE", "Réunion"},
    {"RO", "Romania"},
    {"RS", "Serbia"},
    {"RU", "Russia"},
    {"RW", "Rwanda"},
    {"SA", "Saudi Arabia"},
    {"SB", "Solomon Islands"},
    {"SC", "Seychelles"},
    {"SD", "Sudan"},
    {"SE", "Sweden"},
    {"SG", "Singapore"},
    {"SH", "St. Helena"},
    {"SI", "Slovenia"},
    {"SJ", "Svalbard & Jan Mayen"},
    {"SK", "Slovakia"},
    {"SL", "Sierra Leone"},
    {"SM", "San Marino"},
    {"SN", "Senegal"},
    {"SO", "Somalia"},
    {"SR", "Suriname"},
    {"SS", "South Sudan"},
    {"ST", "São Tomé & Príncipe"},
    {"SV", "El Salvador"},
    {"SX", "Sint Maarten"},
    {"SY", "Syria"},
    {"SZ", "Eswatini"},
    {"TC", "Turks & Caicos Islands"},
    {"TD", "Chad"},
    {"TF", "French Southern Territories"},
    {"TG", "Togo"},
    {"TH", "Thailand"},
    {"TJ", "Tajikistan"},
    {"TK", "Tokelau"},
    {"TL", "Timor-Leste"},
    {"TM", "Turkmenistan"},
    {"TN", "Tunisia"},
    {"TO", "Tonga"},
    {"TR", "Türkiye"},
    {"TT", "Trinidad & Tobago"},
    {"TV", "Tuvalu"},
    {"TW", "Taiwan"},
    {"TZ", "Tanzania"},
    {"UA", "Ukraine"},
    {"UG", "Uganda"},
    {"UM", "U.S. Outlying Islands"},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VA", "Vatican City"},
    {"VC", "St. Vincent & Grenadines"},
    {"VE", "Venezuela"},
    {"VG", "British Virgin Islands"},
    {"VI", "U.S. Virgin Islands"},
    {"VN", "Vietnam"},
    {"VU", "Vanuatu"},
    {"WF", "Wallis & Futuna"},
    {"WS", "Samoa"},
    {"YE", "Yemen"},
    {"YT", "Mayotte"},
    {"ZA", "South Africa"},
    {"ZM", "Zambia"},
    {"ZW", "Zimbabwe"},
};

// Gives the first variable that is set and not empty, in the order listed. An empty one counts as
// unset: with LC_ALL="" and LANG="de_DE" the result is "de_DE". The text is copied out, because
// the buffer behind getenv may change when the environment does.
std::string firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value && *value) {
            return value;
        }
    }
    return {};
}

// Empty text fails, although std::all_of alone would accept it. The cast to unsigned char is
// needed because the <cctype> tests are undefined for negative values, which bytes above 127
// become where char is signed.
bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Works byte by byte, so it suits the plain letters of language codes and not general UTF-8 text.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Digits pass through unchanged, so a numeric region such as "419" stays as it is.
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

} // namespace

// LC_ALL outranks LC_MESSAGES, which outranks LANG. With none of them set, the empty string parses
// to English without a region. LANGUAGE plays no part here, only in preferredLanguages.
Locale Locale::current() {
    return withIdentifier(firstSet({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

// Accepts both "_" and "-" as separators and any letter case, so "PT-br" gives language "pt" and
// region "BR". It never reports an error; text without a usable language gives "en".
Locale Locale::withIdentifier(std::string_view identifier) {
    // Drop the codeset and modifier: "de_DE.UTF-8@euro" is de_DE.
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    // Without a separator this is npos, and the substr below then takes the whole identifier as
    // the language.
    const size_t separator = identifier.find_first_of("_-");
    const std::string_view language = identifier.substr(0, separator);
    // A language is two or three letters. "C.UTF-8" has already been cut to "C" and ends here, as
    // does an empty identifier. The region is dropped along with the language, so "german_DE"
    // gives plain "en" and not English in Germany.
    if (language == "C" || language == "POSIX" || language.size() < 2 || language.size() > 3 ||
        !allOf(language, isalpha)) {
        return Locale("en", std::nullopt);
    }
    std::optional<std::string> region;
    if (separator != std::string_view::npos) {
        std::string_view rest = identifier.substr(separator + 1);
        std::string_view subtag = rest.substr(0, rest.find_first_of("_-"));
        // A script subtag ("zh-Hans-CN") comes before the region.
        if (subtag.size() == 4 && allOf(subtag, isalpha) && subtag.size() < rest.size()) {
            // Five is the four letters plus the separator after them. That separator must exist,
            // because the subtag is shorter than the rest: "Hans-CN" becomes "CN". For "zh-Hans"
            // nothing follows, so the script stays as the subtag and fails the region test below.
            rest.remove_prefix(5);
            subtag = rest.substr(0, rest.find_first_of("_-"));
        }
        // Two letters or three digits make a region, as in "es-419". Only the shape is checked,
        // not whether the table knows the code; other subtags, such as the year in "de-1996",
        // leave the region unset.
        if ((subtag.size() == 2 && allOf(subtag, isalpha)) || (subtag.size() == 3 && allOf(subtag, isdigit))) {
            region = upper(subtag);
        }
    }
    // The script is not kept, so "zh-Hans-CN" and "zh-CN" give the same locale.
    return Locale(lower(language), std::move(region));
}

// Gives tags in order of preference, without duplicates and never empty. With LANG="de_DE.UTF-8"
// and LANGUAGE="de_AT:fr" the result is "de-AT", "fr", "de-DE".
std::vector<std::string> Locale::preferredLanguages() {
    std::vector<std::string> languages;
    // Joins with a hyphen, unlike identifier(), which uses an underscore. Duplicates are found on
    // the finished tag, so "de_DE" and "de-de.UTF-8" count as one, and the earlier position is
    // kept.
    auto add = [&](const Locale& locale) {
        std::string tag = locale.languageCode();
        if (locale.regionCode()) {
            tag += '-';
            tag += *locale.regionCode();
        }
        if (std::find(languages.begin(), languages.end(), tag) == languages.end()) {
            languages.push_back(std::move(tag));
        }
    };
    const std::string name = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    // As gettext does, the LANGUAGE list counts only when a real locale is chosen.
    const bool plain = name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
    // In the plain case the list stays empty and the loop is skipped, leaving "en" from the final
    // add as the only entry.
    const std::string list = plain ? std::string() : firstSet({"LANGUAGE"});
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Skips empty entries, as in "de::fr" or after a trailing colon; parsed, they would put an
        // unwanted "en" in the list.
        if (end > start) {
            add(withIdentifier(std::string_view(list).substr(start, end - start)));
        }
        // For the last entry end is the list's size, so this steps past it and ends the loop.
        start = end + 1;
    }
    // Comes last so that LANGUAGE entries rank higher, and runs unconditionally, which is what
    // keeps the result from being empty.
    add(withIdentifier(name));
    return languages;
}

// Gives "pt_BR", or just "pt" without a region; withIdentifier can parse either form again.
std::string Locale::identifier() const {
    return region_ ? language_ + "_" + *region_ : language_;
}

// Letter case does not matter, and a code outside the table gives nullopt. That includes numeric
// regions such as "419", which withIdentifier accepts.
std::optional<std::string> Locale::englishRegionName(std::string_view regionCode) {
    std::string code(regionCode);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto* end = std::end(kEnglishRegionNames);
    // Finds the first row whose code is not less than the key. One side of the comparison is a
    // std::string, so the text is compared and not the pointers.
    const auto* found =
        std::lower_bound(std::begin(kEnglishRegionNames), end, code,
                         [](const RegionName& entry, const std::string& key) { return entry.code < key; });
    // A missing code still lands on a neighbour: "UK" stops at "UM", so the codes must be
    // compared. "ZZ" runs off the table, which is why the end test has to come before found is
    // dereferenced.
    if (found == end || found->code != code) {
        return std::nullopt;
    }
    return std::string(found->name);
}

} // namespace fnd
