#include "bootstrap/host/module_registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/request_router.hpp"

namespace velbra::testcontracts {
struct RuntimeLike {
  virtual ~RuntimeLike() = default;
  virtual int id() const = 0;
};
struct StatusLike {
  virtual ~StatusLike() = default;
  virtual int status() const = 0;
};
}  // namespace velbra::testcontracts

namespace {

using velbra::bootstrap::Hook;
using velbra::bootstrap::ModuleRegistry;
using velbra::bootstrap::ServiceTable;
using velbra::testcontracts::RuntimeLike;
using velbra::testcontracts::StatusLike;

struct Both final : RuntimeLike, StatusLike {
  explicit Both(int value) : value_(value) {}
  int id() const override { return value_; }
  int status() const override { return value_ * 10; }
  int value_;
};

// Owns what the core's start would own around one registry.
struct Wiring {
  velbra::platform::RequestRouter router;
  ServiceTable services;
  std::vector<Hook> stopHooks;
  std::vector<Hook> startedCallbacks;
  ModuleRegistry registry{.router = router,
                          .events = nullptr,
                          .errorLog = nullptr,
                          .clock = nullptr,
                          .appVersion = "1.2.3",
                          .userDataPath = "/data",
                          .bundledPluginsPath = {},
                          .frames = nullptr,
                          .services = services,
                          .stopHooks = stopHooks,
                          .startedCallbacks = startedCallbacks,
                          .eventSource = nullptr,
                          .debugPort = std::nullopt};
};

std::string logicErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::logic_error& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ModuleRegistry, OneObjectUnderSeveralContracts) {
  Wiring wiring;
  auto both = std::make_shared<Both>(4);
  wiring.registry.provide<RuntimeLike>(both);
  wiring.registry.provide<StatusLike>(both);
  EXPECT_EQ(wiring.registry.get<RuntimeLike>()->id(), 4);
  EXPECT_EQ(wiring.registry.get<StatusLike>()->status(), 40);
  EXPECT_EQ(wiring.registry.coreVersion, "0.11.3");
  EXPECT_EQ(wiring.registry.appVersion, "1.2.3");
}

TEST(ModuleRegistry, DuplicateKeepsTheFirstAndNamesTheType) {
  Wiring wiring;
  wiring.registry.provide<RuntimeLike>(std::make_shared<Both>(1));
  EXPECT_EQ(logicErrorOf([&] { wiring.registry.provide<RuntimeLike>(std::make_shared<Both>(2)); }),
            "服务重复登记：velbra::testcontracts::RuntimeLike");
  EXPECT_EQ(wiring.registry.get<RuntimeLike>()->id(), 1);
}

TEST(ModuleRegistry, MissingServiceNamesTheType) {
  Wiring wiring;
  EXPECT_EQ(logicErrorOf([&] { wiring.registry.get<StatusLike>(); }),
            "服务尚未登记：velbra::testcontracts::StatusLike");
}

TEST(ModuleRegistry, HooksRunInTheirOrders) {
  Wiring wiring;
  std::string order;
  wiring.registry.stopHooks.push_back([&] { order += "stop1 "; });
  wiring.registry.stopHooks.push_back([&] { order += "stop2 "; });
  wiring.registry.startedCallbacks.push_back([&] { order += "started1 "; });
  wiring.registry.startedCallbacks.push_back([&] { order += "started2 "; });
  // What the core's start and stop do with the lists.
  for (const auto& callback : wiring.startedCallbacks) callback();
  for (auto it = wiring.stopHooks.rbegin(); it != wiring.stopHooks.rend(); ++it) (*it)();
  EXPECT_EQ(order, "started1 started2 stop2 stop1 ");
}

}  // namespace
