// The error translation at the inspector's boundary and the observer's lifetime, over a
// runtime that fails on command.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "failure_text.hpp"
#include "fakes/unused_runtime.hpp"
#include "logic/inspector/error_translation.hpp"
#include "logic/inspector/local_inspector_service.hpp"
#include "recording_sinks.hpp"

namespace velbra::inspectortest {
namespace {

using testsupport::failureOf;

class ScriptedRuntime final : public testsupport::UnusedRuntime {
 public:
  void inspect(const std::function<void(contracts::runtime::DebugContext&)>&) override {
    throw shared::CoreError(code, "底下的消息");
  }
  void setObserver(std::function<void(contracts::runtime::DebugContext&)> next) override {
    if (!next && stopping) throw shared::CoreError("core.unavailable", "核心正在停止");
    observer = std::move(next);
    ++observerCalls;
  }
  std::string code;
  bool stopping = false;
  std::function<void(contracts::runtime::DebugContext&)> observer;
  int observerCalls = 0;
};

class NoFiles final : public contracts::output::DebugFileWriter {
 public:
  void checkFileName(const std::string&) const override {
    throw shared::CoreError("output.invalidFileName", "坏名字");
  }
  std::string writeLines(const std::string&, const std::vector<std::string>&) override {
    return {};
  }
  std::string writeBytes(const std::string&, std::span<const std::uint8_t>) override { return {}; }
};

TEST(InspectorTranslation, EveryRowRenamesTheCodeAndKeepsTheMessage) {
  const std::pair<const char*, const char*> table[] = {
      {"runtime.noCartridge", "inspector.noCartridge"},
      {"runtime.notPowered", "inspector.notPowered"},
      {"runtime.debugUnsupported", "inspector.unsupported"},
      {"hardware.unknownSpace", "inspector.unknownSpace"},
      {"hardware.spaceOutOfRange", "inspector.outOfRange"},
      {"hardware.storageOutOfRange", "inspector.outOfRange"},
      {"hardware.spaceReadOnly", "inspector.readOnly"},
      {"hardware.invalidState", "inspector.invalidState"},
      {"hardware.invalidBreakpoint", "inspector.invalidBreakpoint"},
      {"hardware.breakpointLimit", "inspector.breakpointLimit"},
      {"hardware.invalidCondition", "inspector.invalidCondition"},
      {"hardware.recorderLimit", "inspector.recordingLimit"},
      {"hardware.noRecorder", "inspector.noRecording"},
      {"hardware.cdlActive", "inspector.cdlActive"},
      {"output.invalidFileName", "inspector.invalidFileName"},
      {"output.fileFailed", "inspector.fileFailed"},
      // Passed unchanged.
      {"core.unavailable", "core.unavailable"},
      {"inspector.noWatch", "inspector.noWatch"},
      {"hardware.portNotFound", "hardware.portNotFound"},
  };
  auto runtime = std::make_shared<ScriptedRuntime>();
  logic::inspector::LocalInspectorService inspector(runtime, nullptr, std::make_shared<NoFiles>());
  for (const auto& [raised, seen] : table) {
    SCOPED_TRACE(raised);
    runtime->code = raised;
    EXPECT_EQ(failureOf([&] { inspector.listSpaces(); }), std::string(seen) + " 底下的消息");
    EXPECT_EQ(failureOf([&] { inspector.unwatch("cpu.pc"); }), std::string(seen) + " 底下的消息");
  }
}

TEST(InspectorTranslation, OtherExceptionsPassUntouched) {
  EXPECT_THROW(logic::inspector::withTranslation([] { throw std::out_of_range("x"); }),
               std::out_of_range);
  EXPECT_FALSE(logic::inspector::translatedCode("inspector.noCdl"));
}

TEST(InspectorTranslation, ABadFileNameFailsBeforeTheMachineIsAsked) {
  auto runtime = std::make_shared<ScriptedRuntime>();
  runtime->code = "runtime.noCartridge";
  logic::inspector::LocalInspectorService inspector(runtime, nullptr, std::make_shared<NoFiles>());
  EXPECT_EQ(failureOf([&] { inspector.startRecording({}, "../x"); }),
            "inspector.invalidFileName 坏名字");
  EXPECT_EQ(failureOf([&] { inspector.saveCdl(""); }), "inspector.invalidFileName 坏名字");
}

TEST(InspectorLifetime, AStoppingRuntimeDoesNotBreakTheDestructorNorReachTheDeadService) {
  auto runtime = std::make_shared<ScriptedRuntime>();
  runtime->stopping = true;
  auto inspector = std::make_unique<logic::inspector::LocalInspectorService>(
      runtime, nullptr, std::make_shared<NoFiles>());
  EXPECT_EQ(runtime->observerCalls, 1);
  // setObserver({}) is refused with core.unavailable: no exception may leave the destructor.
  EXPECT_NO_THROW(inspector.reset());
  ASSERT_TRUE(runtime->observer);
  // A last frame of the stopping runtime still calls the old observer: it must not reach the
  // freed service (the sanitizer would report it).
  bootstrap::FcMachine machine;
  contracts::runtime::DebugContext context{machine, *machine.debugger(), nullptr};
  runtime->observer(context);
}

TEST(InspectorLifetime, TheDestructorRemovesTheObserver) {
  auto runtime = std::make_shared<ScriptedRuntime>();
  {
    logic::inspector::LocalInspectorService inspector(runtime, nullptr,
                                                      std::make_shared<NoFiles>());
  }
  EXPECT_EQ(runtime->observerCalls, 2);
  EXPECT_FALSE(runtime->observer);
}

}  // namespace
}  // namespace velbra::inspectortest
