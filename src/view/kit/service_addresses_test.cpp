#include "view/kit/service_addresses.hpp"

#include "platform/ui/testing/provided.hpp"

#include <gtest/gtest.h>

namespace tallisk::kit {
namespace {

TEST(ServiceAddresses, AreTheProvidedPair) {
  ui::testing::Provided fakes;
  fakes.provide(service::Addresses("http://127.0.0.1:9", "http://127.0.0.1:9/api"));
  EXPECT_EQ(service_addresses().base_api(), "http://127.0.0.1:9/api");
}

// A test that forgot them stops before any call could reach a host.
TEST(ServiceAddressesDeathTest, NoneProvidedStopsNamingThem) {
  EXPECT_DEATH(
      {
        ui::testing::Provided fakes;
        (void)service_addresses();
      },
      "no context of type tallisk::service::Addresses is provided");
}

}  // namespace
}  // namespace tallisk::kit
