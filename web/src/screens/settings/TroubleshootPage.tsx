// The page "troubleshoot": recent player failures, the state of the sources,
// and the diagnostics report sent to support or copied.
import { Activity, LifeBuoy, ListChecks } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api, errorText } from '../../api';
import { SettingGroup, SettingRow } from '../../components/controls';
import { playerLogs, type PlayerLogEntry } from '../../reports/playerLogs';
import { reportUiError } from '../../reports/reportUiError';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { StateDot } from './inputs';

const SHOWN = 30;
const POLL_MS = 2000;
const NO_SECRETS = 'Le rapport ne contient ni mots de passe ni URL de flux.';

// The last entries, newest first.
export function recentFailures(logs: readonly PlayerLogEntry[], count = SHOWN): PlayerLogEntry[] {
  return logs.slice(-count).reverse();
}

const clock = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit' });

function usePlayerFailures(): [PlayerLogEntry[], () => void] {
  const [entries, setEntries] = useState(() => recentFailures(playerLogs()));
  useEffect(() => {
    const timer = setInterval(() => setEntries(recentFailures(playerLogs())), POLL_MS);
    return () => clearInterval(timer);
  }, []);
  const clear = () => {
    playerLogs().length = 0;
    setEntries([]);
  };
  return [entries, clear];
}

async function reportText(): Promise<string> {
  try {
    return (await api.diagnosticsReport()) ?? '';
  } catch {
    return '';
  }
}

async function sendToSupport() {
  const sent = await reportUiError('manual', 'Rapport envoyé par l\'utilisateur', await reportText());
  if (sent) store.getState().toast('Rapport envoyé', 'Merci, le support a reçu le rapport.', 'success');
  else store.getState().toast('Rapport non envoyé', 'Serveur injoignable, réessayez plus tard.', 'error');
}

async function copyReport() {
  try {
    const text = await api.diagnosticsReport();
    await navigator.clipboard.writeText(text ?? '');
    store.getState().toast('Rapport copié', NO_SECRETS, 'success');
  } catch (e) {
    store.getState().toast('Rapport de diagnostic', errorText(e), 'error');
  }
}

async function openDataFolder() {
  try {
    const info = await api.appInfo();
    await api.openPath(info.dataDir);
  } catch (e) {
    store.getState().toast('Dossier des données', errorText(e), 'error');
  }
}

export function TroubleshootPage() {
  const [failures, clear] = usePlayerFailures();
  const playlists = useAppStore((s) => s.playlists);
  return (
    <>
      <SettingGroup
        title="Échecs de lecture"
        icon={<Activity size={18} />}
        extra={
          <button className="btn" onClick={clear}>
            Effacer
          </button>
        }
      >
        {failures.length === 0 ? (
          <SettingRow title="Aucun échec de lecture enregistré" description="Si un flux échoue, il apparaît ici avec un diagnostic et des solutions proposées." />
        ) : (
          failures.map((f, i) => (
            <SettingRow
              key={`${f.at}-${i}`}
              title={String(f.text ?? f.message ?? '')}
              description={`${String(f.level ?? '')} · ${Number.isFinite(f.at) ? clock.format(new Date(f.at)) : ''}`}
            />
          ))
        )}
        <SettingRow
          title="Problèmes courants"
          description="Flux introuvable (404) : la chaîne a été supprimée côté fournisseur, actualisez la liste. Coupures : essayez « lecture stable » ou augmentez le cache. Image noire : désactivez le décodage matériel. Son absent : vérifiez la piste audio ou le passthrough."
        />
      </SettingGroup>
      <SettingGroup title="État des sources" icon={<ListChecks size={18} />}>
        {playlists.map((p) => (
          <SettingRow key={p.id} title={p.name} description={p.lastError ? `Échecs détectés : ${p.lastError}` : 'Aucun problème détecté'}>
            <StateDot error={!!p.lastError} warn />
          </SettingRow>
        ))}
      </SettingGroup>
      <SettingGroup title="Obtenir de l'aide" icon={<LifeBuoy size={18} />}>
        <SettingRow title="Rapport de diagnostic" description={NO_SECRETS}>
          <button className="btn" onClick={() => void sendToSupport()}>
            Envoyer au support
          </button>
          <button className="btn btn-primary" onClick={() => void copyReport()}>
            Copier le rapport de diagnostic
          </button>
          <button className="btn" onClick={() => void openDataFolder()}>
            Ouvrir le dossier des données
          </button>
        </SettingRow>
      </SettingGroup>
    </>
  );
}
