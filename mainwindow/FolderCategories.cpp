#include "FolderCategories.h"
