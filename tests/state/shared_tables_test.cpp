// Tables the page's tests read too (tests/fixtures): the page and the back end
// must agree on them, so both sides are checked against the same file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "state/json_form.hpp"
#include "state/state_manager.hpp"
#include "state/zones.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

const std::filesystem::path kFixtures = VANTREO_FIXTURES;

class SharedTables : public TempDirTest {};

TEST_F(SharedTables, ZoneLabelsReadAsTheTableSays) {
  const auto table = nlohmann::json::parse(slurp(kFixtures / "zone_labels.json"));
  const auto& labels = table.at("labels");
  ASSERT_GT(labels.size(), 27u);
  for (const auto& row : labels) {
    const auto label = row.at("label").get<std::string>();
    EXPECT_EQ(parseUtcOffset(label).offsetSeconds, row.at("offsetSeconds").get<std::int32_t>()) << label;
  }
}

TEST_F(SharedTables, FreshStartHasTheTableDefaultSettings) {
  auto manager = StateManager::create(dir);
  ASSERT_TRUE(manager.has_value());
  const auto written = serialize((*manager)->GetState().settings);
  ASSERT_TRUE(written.has_value());
  // The written form has no line break after the final brace; the file ends with one.
  EXPECT_EQ(*written + "\n", slurp(kFixtures / "default_settings.json"));
}

}  // namespace
}  // namespace vantreo
