// The account facts of a playlist for the home footers: expiry and
// connection count, from the provider's account information.
import { api, type Playlist } from '../../api';
import { currentLocale, translate, translateWith } from '../../i18n';

export interface AccountFacts {
  expiry: string;
  expiresSoon: boolean;
  connections: string | null;
}

const WEEK_MS = 7 * 86_400_000;

export function accountFactsOf(info: Record<string, unknown> | null, nowMs = Date.now()): AccountFacts {
  const user = (info?.user_info ?? info) as Record<string, unknown> | null;
  const raw = Number(user?.exp_date);
  const connections = Number(user?.max_connections);
  const conn = Number.isFinite(connections) && connections > 0 ? translateWith('{n} connexion(s)', { n: connections }) : null;
  if (!(raw > 0)) return { expiry: translate("sans date d'expiration"), expiresSoon: false, connections: conn };
  const when = raw * 1000;
  const date = new Date(when).toLocaleDateString(currentLocale(), { day: 'numeric', month: 'long', year: 'numeric' });
  return { expiry: translateWith('expire le {date}', { date }), expiresSoon: when - nowMs < WEEK_MS, connections: conn };
}

export async function accountFacts(playlist: Pick<Playlist, 'id' | 'kind'>): Promise<AccountFacts> {
  if (playlist.kind !== 'xtream') return accountFactsOf(null);
  const info = await api.xtreamAccountInfo(playlist.id).catch(() => null);
  return accountFactsOf(info);
}
