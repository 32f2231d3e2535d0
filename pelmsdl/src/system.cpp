// Start-up, errors, window and event loop.
