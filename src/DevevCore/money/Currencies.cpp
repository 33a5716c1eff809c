/*
 * Serves the money catalogue from tables that are each built on the first call and handed out by
 * reference from then on. The derived tables draw on the two base lists: the fiat set on codes(),
 * the coin set and the coin names among the currency words on crypto(), so an entry added to a
 * base list reaches them without further edits. The word-like sets and the symbols are written by
 * hand and need their own edits. Codes learned at run time live in a separate set that learnCode()
 * keeps free of catalogue codes, and isKnown() looks in all three.
 */
#include "money/Currencies.h"

#include <algorithm>

namespace devev::Currencies {

namespace {

// The only writable access to the learned codes. It stays in the unnamed namespace so that other
// files can add a code only through learnCode(), while dynamicCodes() shows them the same set as
// const.
CodeSet &mutableDynamicCodes()
{
    static CodeSet learned;
    return learned;
}

std::vector<std::string> splitCodes(std::string_view literal)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < literal.size()) {
        // With no separator left, the end of the text closes the last code, so "ZWL" needs nothing
        // after it.
        const std::size_t stop = literal.find_first_of(" \n", start);
        const std::size_t end = stop == std::string_view::npos ? literal.size() : stop;
        // Two separators in a row give end == start and are skipped, so no empty code enters the
        // list.
        if (end > start)
            result.emplace_back(literal.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace

const std::vector<std::string> &codes()
{
    // Each piece must end in a space or a line break: the compiler joins the pieces, and without
    // the separator "BTN" and "BWP" would become one code.
    static const std::vector<std::string> list = splitCodes(
        "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL BSD BTN "
        "BWP BYN BZD\n"
        "CAD CDF CHF CLP CNY COP CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL "
        "GHS GIP GMD\n"
        "GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KRW KWD "
        "KYD KZT LAK\n"
        "LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MYR MZN NAD NGN NIO "
        "NOK NPR NZD\n"
        "OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLE SOS "
        "SRD SSP STN\n"
        "SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD UYU UZS VES VND VUV WST XAF XCD "
        "XOF XPF YER\n"
        "ZAR ZMW ZWL");
    return list;
}

const std::vector<Coin> &crypto()
{
    // A coin with an empty name list, such as BNB, adds nothing to words(). The order here is also
    // the order of the ids in CryptoTable::coinGeckoURL().
    static const std::vector<Coin> list = {
        {"BTC", "bitcoin", {"bitcoin", "bitcoins"}},
        {"ETH", "ethereum", {"ethereum", "ether"}},
        {"USDT", "tether", {"tether"}},
        {"BNB", "binancecoin", {}},
        {"SOL", "solana", {"solana"}},
        {"XRP", "ripple", {}},
        {"USDC", "usd-coin", {}},
        {"DOGE", "dogecoin", {"dogecoin", "dogecoins"}},
        {"ADA", "cardano", {"cardano"}},
        {"TRX", "tron", {}},
        {"AVAX", "avalanche-2", {}},
        {"LINK", "chainlink", {"chainlink"}},
        {"DOT", "polkadot", {"polkadot"}},
        {"LTC", "litecoin", {"litecoin", "litecoins"}},
        {"BCH", "bitcoin-cash", {}},
        {"XLM", "stellar", {}},
        {"SHIB", "shiba-inu", {}},
        {"TON", "the-open-network", {}},
        {"ATOM", "cosmos", {}},
        {"XMR", "monero", {"monero"}},
        {"ETC", "ethereum-classic", {}},
        {"UNI", "uniswap", {}},
    };
    return list;
}

const CodeSet &codeSet()
{
    static const CodeSet set(codes().begin(), codes().end());
    return set;
}

const CodeSet &cryptoCodes()
{
    static const CodeSet set = [] {
        CodeSet result;
        for (const auto &coin : crypto())
            result.insert(coin.code);
        return result;
    }();
    return set;
}

const CodeSet &wordLikeCodes()
{
    // Lookups are exact, so the text must be in lower case: "all" is found, "ALL" is not.
    static const CodeSet set
        = {"all", "top", "try", "mad", "pen", "bob",  "gel",  "sos", "cop", "mop",
           "bam", "cup", "dot", "uni", "ton", "link", "atom", "sol", "etc", "ada"};
    return set;
}

const CodeSet &wordLikeCrypto()
{
    // "ton" and "etc" are the word-like coin codes left out here.
    static const CodeSet set = {"sol", "ada", "dot", "link", "uni", "atom"};
    return set;
}

const std::vector<std::pair<std::string, std::string>> &words()
{
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        std::vector<std::pair<std::string, std::string>> result = {
            {"dollar", "USD"}, {"dollars", "USD"}, {"euro", "EUR"},     {"euros", "EUR"},
            {"yen", "JPY"},    {"rupee", "INR"},   {"rupees", "INR"},   {"yuan", "CNY"},
            {"franc", "CHF"},  {"francs", "CHF"},  {"sterling", "GBP"},
        };
        for (const auto &coin : crypto()) {
            for (const auto &name : coin.names)
                result.emplace_back(name, coin.code);
        }
        return result;
    }();
    return list;
}

const std::vector<std::pair<std::string, std::string>> &symbols()
{
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"$", "USD"},   {"€", "EUR"}, {"£", "GBP"},   {"¥", "JPY"}, {"₹", "INR"}, {"₩", "KRW"},
        {"₽", "RUB"}, {"₺", "TRY"}, {"₪", "ILS"},   {"฿", "THB"}, {"₫", "VND"}, {"₱", "PHP"},
        {"₴", "UAH"},   {"₦", "NGN"}, {"₿", "BTC"}, {"Ξ", "ETH"},
    };
    return list;
}

const CodeSet &dynamicCodes()
{
    return mutableDynamicCodes();
}

// The coin test matters for three-letter coins: "BTC" has the right letters but is refused, "USDT"
// already fails on its length, and "XAU" passes although the catalogue lacks it.
bool isFiatCodeForm(std::string_view code)
{
    return code.size() == 3
           && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })
           && !cryptoCodes().contains(code);
}

bool learnCode(const std::string &code)
{
    // Catalogue codes are turned away first, so the learned set holds additions only. The form of
    // the code is not tested here; isFiatCodeForm() is the separate test for that.
    if (codeSet().contains(code) || cryptoCodes().contains(code))
        return false;
    return mutableDynamicCodes().insert(code).second;
}

bool isKnown(std::string_view code)
{
    return codeSet().contains(code) || cryptoCodes().contains(code)
           || dynamicCodes().contains(code);
}

bool isCrypto(std::string_view code)
{
    // "sat" is in neither catalogue set, so it is compared by hand; isKnown() does not count it
    // unless it was learned.
    return code == "sat" || cryptoCodes().contains(code);
}

} // namespace devev::Currencies
