# The maker's web site that serves the version feed and the download page.
# A distributor sets the real host name at configure time:
#   cmake -B build -DZEVO_UPDATE_HOST=www.example.com
# The default lies in a domain reserved for documentation and tests, so a
# build that was never given the real address can never reach a stranger's.
set(ZEVO_UPDATE_HOST "updates.example.com" CACHE STRING "Host name of the maker's web site (HTTPS)")
set(ZEVO_FEED_URL "https://${ZEVO_UPDATE_HOST}/plugins/versioni/zevo-comp-umbra.json")
set(ZEVO_DOWNLOAD_URL "https://${ZEVO_UPDATE_HOST}/plugins/zevo-comp")
