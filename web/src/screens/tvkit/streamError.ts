// The remote layouts' words for a stream that does not play.
import { translate } from '../../i18n';

export function streamErrorHint(error: string | null | undefined): string | null {
  const text = error ?? '';
  if (/\b503\b/.test(text)) return translate('Le serveur répond 503 : limite de connexions atteinte ou chaîne hors ligne.');
  if (/\b(401|403|404)\b/.test(text)) return translate('Accès refusé (401/403/404) : abonnement expiré ou chaîne supprimée chez le fournisseur.');
  return null;
}
