#pragma once
// What other areas may use of the catalogue.
#include "catalogue/fold_name.h"
