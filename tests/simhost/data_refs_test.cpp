/*
 * Tests the simulated data-reference layer behind the XPLM data calls. It covers which names are
 * published with which type, writability and length, and how reads and writes behave at array
 * edges and across float and double types. It also covers bad handles and what lands in the write
 * log and the misuse list. Each test acts through the public XPLM calls and then checks the
 * simulator's own view through sim().data() and takeMisuse().
 */
#include <gmock/gmock.h>

#include <optional>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kGear = "sim/aircraft/parts/acf_gear_deploy";  // 10 floats

class DataRefsTest : public SimTest {};

// As the real simulator publishes them, quirks included.
TEST_F(DataRefsTest, NamesTypesAndWritabilityAreTheRealSimulators) {
  // An empty type means XPLMFindDataRef must return null and nothing else is checked; length is
  // the number of values held, 1 for a scalar.
  struct Case {
    const char* name;
    std::optional<DataType> type;  // none: not published
    bool writable;
    int length;
  } cases[] = {
      {"sim/flightmodel/position/local_x", DataType::Double, true, 1},
      {"sim/flightmodel/position/latitude", DataType::Double, false, 1},
      {"sim/flightmodel/position/elevation", DataType::Double, false, 1},
      {"sim/flightmodel/position/psi", DataType::Float, true, 1},
      {"sim/flightmodel/controls/lspdef", std::nullopt, false, 0},
      {"sim/flightmodel2/controls/pitch_ratio", DataType::Float, true, 1},
      {"sim/flightmodel2/controls/roll_ratio", DataType::Float, true, 1},
      {"sim/flightmodel2/controls/heading_ratio", DataType::Float, true, 1},
      {"sim/joystick/FC_hdng", DataType::Float, true, 1},
      {"sim/flightmodel/engine/ENGN_thro", DataType::FloatArray, true, 16},
      {"sim/flightmodel/engine/ENGN_thro_use", DataType::FloatArray, true, 16},
      {"sim/graphics/view/view_type", DataType::Int, false, 1},
      {"sim/operation/override/override_planepath", DataType::IntArray, true, 20},
      {"sim/multiplayer/position/plane1_x", DataType::Double, true, 1},
      {"sim/multiplayer/position/plane5_lat", DataType::Double, false, 1},
      {"sim/multiplayer/position/plane19_el", DataType::Double, false, 1},
      {"sim/multiplayer/position/plane1_slat_ratio", DataType::Float, true, 1},
      {"sim/multiplayer/position/plane2_slat_ratio", std::nullopt, false, 0},
      {"sim/multiplayer/position/plane2_sla1_ratio", DataType::Float, true, 1},
      {"sim/multiplayer/position/plane19_sla1_ratio", DataType::Float, true, 1},
      {"sim/multiplayer/position/plane7_throttle", DataType::FloatArray, true, 16},
      {"sim/multiplayer/position/plane19_taxi_light_on", DataType::Int, true, 1},
      {"sim/multiplayer/position/plane20_x", std::nullopt, false, 0},
      {"no/such/reference", std::nullopt, false, 0},
  };
  // The table keeps the published quirks: plane1 has slat_ratio but plane2 has only sla1_ratio,
  // and plane19 entries exist while plane20_x does not.
  for (const Case& c : cases) {
    // The handle and the expected type must agree both ways: an expected type demands a non-null
    // handle, and none demands null.
    EXPECT_EQ(XPLMFindDataRef(c.name) != nullptr, c.type.has_value()) << c.name;
    if (!c.type) continue;
    // at throws for an unknown name, so the continue above keeps unpublished names away from it.
    const DataRef& ref = sim().data().at(c.name);
    EXPECT_EQ(ref.type, *c.type) << c.name;
    EXPECT_EQ(ref.writable, c.writable) << c.name;
    EXPECT_EQ(ref.values.size(), static_cast<std::size_t>(c.length)) << c.name;
  }
}

TEST_F(DataRefsTest, NullHandleIsMisuseReadsZeroAndIgnoresWrites) {
  // The buffer starts at 7s, so a read that wrote zeros into it would show. An empty write log
  // shows that no set reached any reference.
  float buffer[4] = {7, 7, 7, 7};
  int values[1] = {1};
  EXPECT_EQ(XPLMGetDatai(nullptr), 0);
  EXPECT_EQ(XPLMGetDataf(nullptr), 0.0f);
  EXPECT_EQ(XPLMGetDatavf(nullptr, buffer, 0, 4), 0);
  XPLMSetDatai(nullptr, 5);
  XPLMSetDataf(nullptr, 5);
  XPLMSetDatavf(nullptr, buffer, 0, 4);
  XPLMSetDatavi(nullptr, values, 0, 1);
  EXPECT_THAT(buffer, ElementsAre(7, 7, 7, 7));
  EXPECT_TRUE(sim().data().writes().empty());
  const auto misuse = takeMisuse();
  // One entry for each of the seven calls above, reads and writes alike.
  ASSERT_EQ(misuse.size(), 7u);
  for (const std::string& entry : misuse)
    EXPECT_THAT(entry, HasSubstr("null data reference handle"));
}

// Read-only references keep their values (the write is logged as not taken); the multiplayer
// aircraft's refuse a plug-in that does not hold them.
TEST_F(DataRefsTest, WritesThatTheSimulatorRefuses) {
  // A refused write to a read-only reference is still logged, with taken false and the value
  // widened to double. It is not misuse, so the misuse list stays empty.
  const double latitude = sim().data().get("sim/flightmodel/position/latitude");
  XPLMSetDataf(XPLMFindDataRef("sim/flightmodel/position/latitude"), 10.0f);
  EXPECT_EQ(sim().data().get("sim/flightmodel/position/latitude"), latitude);
  ASSERT_EQ(sim().data().writes().size(), 1u);
  EXPECT_FALSE(sim().data().writes()[0].taken);
  EXPECT_THAT(sim().data().writes()[0].values, ElementsAre(10.0));
  EXPECT_TRUE(sim().misuse().empty());

  // Multiplayer position writes are refused while the planes are not held. Unlike the read-only
  // case this is misuse, and the value stays 0 until XPLMAcquirePlanes returns 1.
  XPLMDataRef x = XPLMFindDataRef("sim/multiplayer/position/plane3_x");
  XPLMSetDataf(x, 25.0f);
  EXPECT_EQ(sim().data().get("sim/multiplayer/position/plane3_x"), 0.0);
  EXPECT_THAT(takeMisuse(),
              ElementsAre(HasSubstr("plane3_x written without holding the multiplayer aircraft")));
  ASSERT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
  XPLMSetDataf(x, 25.0f);
  EXPECT_EQ(sim().data().get("sim/multiplayer/position/plane3_x"), 25.0);
  EXPECT_TRUE(sim().data().writes().back().taken);
  // Pairs the acquire above.
  XPLMReleasePlanes();
}

TEST_F(DataRefsTest, FloatAccessReachesDoubleReferencesAtFloatPrecision) {
  XPLMDataRef localX = XPLMFindDataRef("sim/flightmodel/position/local_x");
  // local_x is a double reference. A float write stores the float's rounded value widened to
  // double, not 47.123456789, and 12.5 reads back exactly because it fits a float.
  XPLMSetDataf(localX, 47.123456789f);
  EXPECT_EQ(sim().data().get("sim/flightmodel/position/local_x"),
            static_cast<double>(47.123456789f));
  sim().data().set("sim/flightmodel/position/local_x", 12.5);
  EXPECT_EQ(XPLMGetDataf(localX), 12.5f);
}

TEST_F(DataRefsTest, FloatArrayReadCases) {
  sim().data().setArray(kGear, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  XPLMDataRef gear = XPLMFindDataRef(kGear);
  struct Case {
    const char* what;
    bool nullBuffer;
    int offset, count, expectedReturn;
    std::vector<float> expectedCopy;
  } cases[] = {
      {"null buffer gives the length", true, 3, 2, 10, {}},
      {"exact fit", false, 0, 10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"slice", false, 2, 3, 3, {2, 3, 4}},
      {"overrun stops at the end", false, 8, 5, 2, {8, 9}},
      {"offset at the end", false, 10, 3, 0, {}},
      {"offset past the end", false, 15, 3, 0, {}},
      {"zero count", false, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    // 16 slots of -1, so the check after the copied part catches one stray write past it, even
    // after a full copy of 10.
    std::vector<float> buffer(16, -1.0f);
    const int got = XPLMGetDatavf(gear, c.nullBuffer ? nullptr : buffer.data(), c.offset, c.count);
    EXPECT_EQ(got, c.expectedReturn) << c.what;
    std::vector<float> copied(buffer.begin(), buffer.begin() + c.expectedCopy.size());
    EXPECT_EQ(copied, c.expectedCopy) << c.what;
    EXPECT_EQ(buffer[c.expectedCopy.size()], -1.0f) << c.what << ": wrote past the copied part";
  }
}

TEST_F(DataRefsTest, ArrayWritesStopAtTheEndAndAreLoggedAsWritten) {
  XPLMDataRef gear = XPLMFindDataRef(kGear);
  float values[5] = {1, 2, 3, 4, 5};
  // Offset 7 with five values: only indices 7, 8 and 9 exist, so 1, 2 and 3 land there and 4 and 5
  // are dropped. The log holds only those three.
  XPLMSetDatavf(gear, values, 7, 5);
  EXPECT_THAT(sim().data().getArray(kGear), ElementsAre(0, 0, 0, 0, 0, 0, 0, 1, 2, 3));
  XPLMSetDatavf(gear, values, 12, 2);  // past the end: nothing

  XPLMDataRef override = XPLMFindDataRef("sim/operation/override/override_planepath");
  int on = 1;
  XPLMSetDatavi(override, &on, 0, 1);
  // Two entries, not three: the write at offset 12 changed nothing and left no log entry.
  ASSERT_EQ(sim().data().writes().size(), 2u);
  const DataWrite& first = sim().data().writes()[0];
  EXPECT_EQ(first.name, kGear);
  EXPECT_EQ(first.offset, 7);
  EXPECT_THAT(first.values, ElementsAre(1, 2, 3));
  EXPECT_EQ(sim().data().writes()[1].name, "sim/operation/override/override_planepath");
  EXPECT_THAT(sim().data().writes()[1].values, ElementsAre(1));
}

TEST_F(DataRefsTest, WriteLogKeepsOrderTimeAndFrame) {
  // Each entry carries the frame count at the time of the write: 0 before any frame ran, 3 after
  // runFrames(3). The expected 3 / 60.0 seconds puts each default frame at 1/60 s.
  ASSERT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
  XPLMDataRef x = XPLMFindDataRef("sim/multiplayer/position/plane3_x");
  XPLMDataRef beacon = XPLMFindDataRef("sim/multiplayer/position/plane3_beacon_lights_on");
  XPLMSetDataf(x, 10.0f);
  sim().runFrames(3);
  XPLMSetDatai(beacon, 1);
  ASSERT_EQ(sim().data().writes().size(), 2u);
  EXPECT_EQ(sim().data().writes()[0].frame, 0);
  EXPECT_EQ(sim().data().writes()[1].frame, 3);
  EXPECT_DOUBLE_EQ(sim().data().writes()[1].simSeconds, 3 / 60.0);
  sim().data().clearWrites();
  EXPECT_TRUE(sim().data().writes().empty());
  XPLMReleasePlanes();
}

// Three misuse entries: the float write to an int reference, the float-array read of it, and the
// unknown handle. Only the first and last are checked by text, and the int value is unchanged.
TEST_F(DataRefsTest, WrongTypeOrForeignHandleIsMisuseAndChangesNothing) {
  XPLMDataRef viewType = XPLMFindDataRef("sim/graphics/view/view_type");
  const double before = sim().data().get("sim/graphics/view/view_type");
  XPLMSetDataf(viewType, 3.0f);
  // Even the null-buffer length query is refused on a non-array reference and returns 0.
  EXPECT_EQ(XPLMGetDatavf(viewType, nullptr, 0, 0), 0);
  // 0x1234 was never handed out by XPLMFindDataRef, so the handle is unknown.
  EXPECT_EQ(XPLMGetDatai(reinterpret_cast<XPLMDataRef>(0x1234)), 0);
  EXPECT_EQ(sim().data().get("sim/graphics/view/view_type"), before);
  const auto misuse = takeMisuse();
  ASSERT_EQ(misuse.size(), 3u);
  EXPECT_THAT(misuse[0], HasSubstr("view_type has type int"));
  EXPECT_THAT(misuse[2], HasSubstr("unknown data reference handle"));
}

TEST_F(DataRefsTest, AccessorsByNameRejectUnknownNamesAndIndices) {
  // The by-name accessors throw instead of logging misuse. Index 10 is one past kGear's last
  // entry, and 11 values are one more than its length.
  EXPECT_THROW(sim().data().get("no/such"), std::out_of_range);
  EXPECT_THROW(sim().data().get(kGear, 10), std::out_of_range);
  EXPECT_THROW(sim().data().setArray(kGear, std::vector<double>(11, 0.0)), std::out_of_range);
}

}  // namespace
}  // namespace simhost::testing
