#pragma once
// The twenty "filemanager." methods over the file-manager service, in method order.

#include <memory>

#include "contracts/filemanager/file_manager_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::filemanager {

void addFileManagerRequests(platform::RequestRouter& router,
                            std::shared_ptr<contracts::filemanager::FileManagerService> service);

}  // namespace velbra::requests::filemanager
