#pragma once
// Adds one module's methods over the service they share; each handler holds its own share of
// the service. A body gets the service and the params, and the cancellation token as well when
// it takes a third argument. `module` is kept as a view: pass a literal.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/cancellation_token.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::codec {

template <class Service>
class AddServiceMethod {
 public:
  AddServiceMethod(platform::RequestRouter& router, std::string_view module,
                   std::shared_ptr<Service> service)
      : router_(router), module_(module), service_(std::move(service)) {}

  template <class Body>
  void operator()(std::string_view method, Body body) const {
    router_.add(
        module_, method,
        [service = service_, body](const nlohmann::json& params,
                                   [[maybe_unused]] const platform::CancellationToken& token) {
          if constexpr (std::is_invocable_v<const Body&, Service&, const nlohmann::json&,
                                            const platform::CancellationToken&>) {
            return body(*service, params, token);
          } else {
            return body(*service, params);
          }
        });
  }

 private:
  platform::RequestRouter& router_;
  std::string_view module_;
  std::shared_ptr<Service> service_;
};

}  // namespace velbra::requests::codec
