#pragma once
// What other areas may use of the catalogue.
#include "catalogue/fold_name.h"
#include "catalogue/search_hit.h"
#include "catalogue/lookup_errors.h"
