// TEMPORARY while layers are being written: keeps empty layers configurable.
