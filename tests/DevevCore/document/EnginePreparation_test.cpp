// The engine's preparation runs on a thread of its own at launch, beside the first lines of the
// main thread: whatever it builds, the lines read as they would without it.

#include "SheetTestSupport.h"
#include "document/EnginePreparation.h"
#include "units/Units.h"
#include "zones/Zones.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace devev::testing {
namespace {

TEST(EnginePreparation, LinesReadTheSameWhileItRunsBesideThem)
{
    const std::vector<std::string> lines
        = {"5 km to mi",       "$30 to EUR",           "time in Tokyo",
           "June 4 + 18 days", "1 kilowatt-hour to J", "100 km / 50 km/h"};
    const DocumentEvaluator evaluator(sheetContext());
    std::vector<std::string> during;
    {
        std::jthread first(prepareEngine);
        std::jthread second(prepareEngine);
        // A code learnt from a fetched table meanwhile, as the rate service does.
        Units::currencyUnit("XQZ");
        during = sheetAnswers(evaluator, lines);
    }
    prepareEngine();
    EXPECT_EQ(sheetAnswers(evaluator, lines), during);
    EXPECT_EQ(during[0], "3.10685596119 mi");
    EXPECT_EQ(during[5], "2 h");
    // The code's unit is the registry's one unit of that code.
    EXPECT_EQ(Units::currencyUnit("XQZ"), Units::unit("XQZ"));
    EXPECT_TRUE(Zones::cities().contains("tokyo"));
}

} // namespace
} // namespace devev::testing
