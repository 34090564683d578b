# Values fixed per installation. Files written with one value can only be read
# with the same value, so every installation that exchanges files keeps the defaults.
set(LOCKLEAF_BODY_KEY_PREFIX        "Rm7vCb3kSn6yHq2d" CACHE STRING "Pass-phrase prefix of a message body")
set(LOCKLEAF_ATTACHMENT_KEY_PREFIX  "Uy4fWe8tJc2pNb6h" CACHE STRING "Pass-phrase prefix of a message archive")
set(LOCKLEAF_STORE_PASS_PREFIX      "Hq4tNw8cLm2sYe6v" CACHE STRING "Pass-phrase prefix of the whole key store")
set(LOCKLEAF_USERNAME_PASS_PREFIX   "Pd7kRx3fGb9uWn1z" CACHE STRING "Pass-phrase prefix of the user name")
set(LOCKLEAF_KEYSIZE_PASS_PREFIX    "Ty2mJc6hVq8eKs4a" CACHE STRING "Pass-phrase prefix of the key size")
set(LOCKLEAF_PUBLICKEY_PASS_PREFIX  "Nf5wLr9bDx3gQp7c" CACHE STRING "Pass-phrase prefix of the own public key")
set(LOCKLEAF_PRIVATEKEY_PASS_PREFIX "Zk8sHv2nMe6tBy1u" CACHE STRING "Pass-phrase prefix of the own private key")
set(LOCKLEAF_MODULUS_PASS_PREFIX    "Wg3pFd7qXc5mRh9e" CACHE STRING "Pass-phrase prefix of the own modulus")
set(LOCKLEAF_FRIENDS_PASS_PREFIX    "Bu6rTn2wKv8fLz4s" CACHE STRING "Pass-phrase prefix of the friends list")
set(LOCKLEAF_PROGRAM_PASSWORD_SALT  "Ej9cYt4hPm1xGd5w" CACHE STRING "Salt appended to the program password before hashing")
set(LOCKLEAF_DEFAULT_PROGRAM_PASSWORD "mango" CACHE STRING "Program password of a new installation")

set(LOCKLEAF_URL_MAKER         "https://corvane.example/"                  CACHE STRING "About window: the maker's home page")
set(LOCKLEAF_URL_DONATE        "https://donate.corvane.example/lockleaf"   CACHE STRING "About window: donation page")
set(LOCKLEAF_URL_OFFICIAL      "https://corvane.example/lockleaf/"         CACHE STRING "About window: product page")
set(LOCKLEAF_URL_DOCUMENTATION "https://corvane.example/lockleaf/docs/"    CACHE STRING "About window: documentation")
set(LOCKLEAF_URL_DOWNLOAD      "https://corvane.example/lockleaf/download/" CACHE STRING "About window: download page")

configure_file(${CMAKE_CURRENT_LIST_DIR}/LockleafConfig.h.in
               ${CMAKE_BINARY_DIR}/generated/LockleafConfig.h @ONLY)
add_library(lockleaf_config INTERFACE)
target_include_directories(lockleaf_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
