/* Scrambled URLs: URL_IsCrypt and URL_Crypt are declared with the rest of
 * the URL calls in URL.h. */
#ifndef FWSDK_URLCRYPT_H
#define FWSDK_URLCRYPT_H

#include <fwsdk/URL.h>

#endif /* FWSDK_URLCRYPT_H */
