# Deployment settings, compiled into one generated header. Components take them as constructor
# arguments, so tests can point them at loopback servers.
set(ORVINTA_ACCOUNT_SERVER_URL "https://api.orvinta.app" CACHE STRING "Base address of the account server")
set(ORVINTA_GOOGLE_CLIENT_ID "000000000000-orvinta.apps.googleusercontent.com" CACHE STRING "Google OAuth client id")
set(ORVINTA_GOOGLE_REDIRECT_URI "com.googleusercontent.apps.000000000000-orvinta:/oauth2redirect" CACHE STRING "Google OAuth redirect URI")
set(ORVINTA_MICROSOFT_CLIENT_ID "00000000-0000-0000-0000-000000000000" CACHE STRING "Microsoft OAuth client id")
set(ORVINTA_MICROSOFT_REDIRECT_URI "msal00000000-0000-0000-0000-000000000000://auth" CACHE STRING "Microsoft OAuth redirect URI")
set(ORVINTA_MICROSOFT_TENANT "common" CACHE STRING "Microsoft tenant")
set(ORVINTA_GITHUB_CLIENT_ID "Iv1.orvinta0000000000" CACHE STRING "GitHub OAuth client id")
set(ORVINTA_APPLE_CLIENT_ID "app.orvinta.signin" CACHE STRING "Sign in with Apple services id")
set(ORVINTA_APPLE_REDIRECT_URI "https://api.orvinta.app/api/auth/apple-callback" CACHE STRING "Sign in with Apple redirect URI")
set(ORVINTA_ASSISTANT_PAGE_URL "https://chat.orvinta.app" CACHE STRING "Address of the assistant page")
configure_file(${CMAKE_SOURCE_DIR}/cmake/DeploymentSettings.h.in ${CMAKE_BINARY_DIR}/generated/DeploymentSettings.h @ONLY)
