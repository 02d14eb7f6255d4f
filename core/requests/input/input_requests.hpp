#pragma once
// The eleven "input." methods: bindings, the Family BASIC keyboard, host events, controller
// ports, release-all and typing.

#include <memory>

#include "contracts/input/input_service.hpp"
#include "contracts/input/pad_bindings.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::input {

void addInputRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::input::InputService> input,
                      std::shared_ptr<contracts::input::InputBindingService> bindings);

}  // namespace velbra::requests::input
