#include "logic/inspector/local_inspector_service.hpp"

#include <exception>
#include <utility>

#include "logic/inspector/error_translation.hpp"

namespace velbra::logic::inspector {

using contracts::runtime::DebugContext;

LocalInspectorService::LocalInspectorService(
    std::shared_ptr<contracts::runtime::RuntimeService> runtime,
    std::shared_ptr<platform::EventSink> events,
    std::shared_ptr<contracts::output::DebugFileWriter> files)
    : runtime_(std::move(runtime)), events_(std::move(events)), files_(std::move(files)) {
  runtime_->setObserver([this, gate = gate_](DebugContext& context) {
    std::lock_guard lock(gate->lock);
    if (gate->open) observe(context);
  });
}

LocalInspectorService::~LocalInspectorService() {
  {
    std::lock_guard lock(gate_->lock);
    gate_->open = false;
  }
  // A runtime that is already stopping refuses the job; the closed gate keeps a last frame's
  // call away from this object all the same.
  try {
    runtime_->setObserver({});
  } catch (const std::exception&) {
  }
}

void LocalInspectorService::inspect(const Job& job) {
  withTranslation([&] { runtime_->inspect(job); });
}

}  // namespace velbra::logic::inspector
