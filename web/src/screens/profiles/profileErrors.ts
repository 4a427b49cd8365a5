// The profile commands' failures as the user reads them. A wrong code is not
// a failure: the command answers false and the screen says "Code incorrect.".
import { errorText } from '../../api';
import { translate, translateWith } from '../../i18n';
import { MAX_PROFILES } from '../../components/avatars/avatars';

export function profileErrorText(error: unknown): string {
  const text = errorText(error);
  const wait = /pin_wait:(\d+)/.exec(text);
  if (wait) return translateWith("Trop d'essais. Réessayez dans {n} s.", { n: wait[1] });
  if (text.includes('profile_limit')) return translateWith('{n} profils au maximum.', { n: MAX_PROFILES });
  if (text.includes('profile_name')) return translate('Donnez un nom au profil.');
  if (text.includes('profile_kids')) return translate('Un profil enfant ne peut pas modifier les profils.');
  if (text.includes('profile_in_use')) return translate("Ce profil est en cours d'utilisation.");
  return text;
}
