#include <gtest/gtest.h>

#include "FolderListing.h"
