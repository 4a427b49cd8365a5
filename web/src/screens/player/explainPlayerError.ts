// Playback errors in plain words for the error panel.
const DAMAGED = ['unrecognized file format', 'no audio or video data'];
const DETAIL_DAMAGED = ['sps', 'pps', 'invalid data', 'corrupt', 'error while decoding'];
const OPEN_FAILED = ['loading failed', 'unrecognized file format', 'no audio or video data', 'initialization failed', 'unknown error'];

export function explainPlayerError(error: string, detail: string | null): string {
  const extra = detail && detail !== error ? detail : null;
  const m = /HTTP (?:error )?(\d{3})(?!\d)/.exec(extra ? `${error} ${extra}` : error);
  if (m) {
    const status = Number(m[1]);
    if (status === 401 || status === 403) return "Le serveur refuse l'accès : abonnement expiré ou identifiants invalides.";
    if (status === 404) return "Ce contenu n'existe plus sur le serveur.";
    if (status === 503 || status === 429 || status === 509)
      return "Limite de connexions atteinte ou chaîne momentanément hors ligne. Fermez l'autre lecteur puis réessayez.";
    return `Le serveur a répondu par une erreur (${status}).`;
  }
  const low = error.toLowerCase();
  if (OPEN_FAILED.some((p) => low.includes(p))) {
    const lowDetail = (extra ?? '').toLowerCase();
    if (DAMAGED.some((p) => low.includes(p)) || DETAIL_DAMAGED.some((p) => lowDetail.includes(p)))
      return 'Flux endommagé ou format non pris en charge.';
    if (low.includes('loading failed')) return 'Erreur 1010 : serveur injoignable ou limite de connexions atteinte.';
    return "Le lecteur n'a pas pu ouvrir ce flux.";
  }
  return extra ? `${error} · ${extra}` : error;
}
