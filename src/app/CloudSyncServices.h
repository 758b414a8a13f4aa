#pragma once

class AppDelegate;

// The application's side of cloud sync: makes the process's sync manager one that knows the
// delegate's files (every path of the sidebar's folder tree, in tree order); it lives as long
// as the delegate. Called when the application starts.
void setUpCloudSync(AppDelegate *delegate);
