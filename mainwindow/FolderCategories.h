#pragma once

// Categories that show a folder, kept up to date (see FolderListing).
