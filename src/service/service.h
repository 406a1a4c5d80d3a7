// The UI's shop over HTTP: each operation sends its request through the
// one client the service owns (two threads may call at once: the client
// guards its tokens) with the api's request functions, so the UI sends
// exactly what the commands send. The client comes from the run's factory,
// with the run's observers and its --dry-run.
#pragma once

#include <memory>

#include "api/client.h"
#include "service/shop.h"

namespace tarvo::service {

class Service final : public Shop {
 public:
  // The service over `client`, which it owns for the life of the UI.
  explicit Service(std::unique_ptr<api::Client> client);

#define TARVO_SHOP_OVERRIDE(Record, name, params, args) Result<Record> name params const override;
  TARVO_SHOP_OPERATIONS(TARVO_SHOP_OVERRIDE)
#undef TARVO_SHOP_OVERRIDE

  // Top-level categories, or the children of `parent`.
  Result<api::categoriesResponse> listCategories(std::string_view parent) const;

 private:
  std::unique_ptr<api::Client> client_;
};

}  // namespace tarvo::service
