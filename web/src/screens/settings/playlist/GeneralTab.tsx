// Sub-page "general" of a playlist: name, connection, content sections,
// playback headers and deletion.
import { Network, ServerCog, Tag, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { api, errorText } from '../../../api';
import { SelectControl, SettingGroup, SettingRow, SwitchControl } from '../../../components/controls';
import { player } from '../../../player';
import { store } from '../../../store/store';
import { TextInput } from '../inputs';
import { textOrNull } from '../settingValues';
import type { PlaylistPageData } from './usePlaylistPage';
import { accountText, agentChoiceOf, agentFor, prefOf, updatedText, withPref, type AgentChoice } from './workingCopy';

const LIVE_FORMATS = [
  { value: 'auto', label: 'Automatique (TS)' },
  { value: 'ts', label: 'MPEG-TS' },
  { value: 'm3u8', label: 'HLS (m3u8)' },
];

const CATCHUP_MODES = [
  { value: 'auto', label: 'Automatique' },
  { value: 'default', label: 'Default (catchup-source)' },
  { value: 'append', label: 'Append' },
  { value: 'shift', label: 'Shift (utc=)' },
  { value: 'flussonic', label: 'Flussonic' },
  { value: 'xc', label: 'Xtream (timeshift.php)' },
];

const AGENTS: { value: AgentChoice; label: string }[] = [
  { value: 'auto', label: 'Auto (recommandé)' },
  { value: 'vlc', label: 'VLC' },
  { value: 'custom', label: 'Personnalisé' },
];

export function GeneralTab({ data, onDeleted, footer }: { data: PlaylistPageData; onDeleted: () => void; footer: ReactNode }) {
  const { copy, setCopy, facts } = data;
  const field = (key: 'name' | 'serverUrl' | 'username' | 'password' | 'm3uUrl' | 'm3uPath' | 'macAddress', placeholder?: string, masked?: boolean) => (
    <TextInput
      wide
      masked={masked}
      placeholder={placeholder}
      label={placeholder}
      value={String(copy[key] ?? '')}
      onChange={(text) => setCopy({ ...copy, [key]: key === 'name' ? text : textOrNull(text) })}
    />
  );
  const pref = (key: string, fallback: boolean) => {
    const v = prefOf(copy, key);
    return typeof v === 'boolean' ? v : fallback;
  };
  const section = (key: string, title: string) => (
    <label className="section-switch">
      <SwitchControl checked={pref(key, true)} label={title} onChange={(on) => setCopy(withPref(copy, key, on))} />
      <span>{title}</span>
    </label>
  );

  const remove = async () => {
    if (!window.confirm(`Supprimer « ${copy.name} » ?`)) return;
    try {
      await api.deletePlaylist(copy.id);
      // Its channel or title would go on playing with no screen left to stop it.
      const item = store.getState().playing;
      if (item && item.id.split('::')[0] === copy.id) await player.stop();
      await store.getState().reloadPlaylists();
      onDeleted();
    } catch (e) {
      store.getState().toast('Suppression', errorText(e), 'error');
    }
  };

  const agent = copy.userAgent ?? null;
  return (
    <>
      <SettingGroup title="Nom de la liste de lecture" icon={<Tag size={18} />}>
        <SettingRow title="Nom" description="Ce nom est affiché dans Paramètres et dans la barre supérieure.">
          {field('name', 'Nom')}
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="Gestion des listes de lecture" icon={<ServerCog size={18} />} extra={String(copy.kind).toUpperCase()}>
        {copy.kind === 'xtream' && (
          <>
            <SettingRow title="URL du serveur">{field('serverUrl', 'URL du serveur')}</SettingRow>
            <SettingRow title="Identifiants">
              {field('username', "Nom d'utilisateur")}
              {field('password', 'Mot de passe', true)}
            </SettingRow>
            {facts.account && (
              <SettingRow title="Compte" description={accountText(facts.account)}>
                <button className="btn" onClick={() => void data.checkAccount()}>
                  Vérifier la connexion
                </button>
              </SettingRow>
            )}
            <SettingRow title="Type de flux en direct Xtream" description="S'applique à la lecture en direct, au rattrapage, au multi-écran et aux enregistrements.">
              <SelectControl
                value={String(prefOf(copy, 'xtreamLiveFormat') || 'auto')}
                options={LIVE_FORMATS}
                label="Type de flux en direct Xtream"
                onChange={(v) => setCopy(withPref(copy, 'xtreamLiveFormat', v))}
              />
            </SettingRow>
          </>
        )}
        {copy.kind === 'm3u' && (
          <>
            <SettingRow title="URL de la liste">{field('m3uUrl', 'URL de la liste')}</SettingRow>
            <SettingRow title="Fichier local">{field('m3uPath', 'Fichier local')}</SettingRow>
            <SettingRow title="Mode de rattrapage (catch-up)" description="Auto détecte l'attribut catchup de la liste. Forcez un mode si votre fournisseur l'exige.">
              <SelectControl
                value={String(prefOf(copy, 'catchupMode') || 'auto')}
                options={CATCHUP_MODES}
                label="Mode de rattrapage"
                onChange={(v) => setCopy(withPref(copy, 'catchupMode', v))}
              />
            </SettingRow>
          </>
        )}
        {copy.kind === 'stalker' && (
          <>
            <SettingRow title="URL du portail">{field('serverUrl', 'URL du portail')}</SettingRow>
            <SettingRow title="Adresse MAC">{field('macAddress', 'Adresse MAC')}</SettingRow>
          </>
        )}
        <SettingRow
          title="Sections de contenu"
          description="Choisissez les sections disponibles et chargées depuis ce fournisseur. Au moins une section doit rester active."
          note="PAR PLAYLIST"
        >
          {section('liveEnabled', 'TV en direct')}
          {section('moviesEnabled', 'Films')}
          {section('seriesEnabled', 'Séries')}
        </SettingRow>
        <SettingRow title="Dernière mise à jour" description={updatedText(copy)}>
          <button className="btn" onClick={() => void data.save(true)}>
            Enregistrer et actualiser
          </button>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="En-têtes de lecture" icon={<Network size={18} />}>
        <SettingRow
          title="Agent utilisateur"
          description="Laissez vide pour utiliser l'en-tête par défaut. Utilisez un UA VLC si votre fournisseur ne fonctionne qu'avec des requêtes de type VLC."
        >
          <SelectControl value={agentChoiceOf(agent)} options={AGENTS} label="Agent utilisateur" onChange={(c) => setCopy({ ...copy, userAgent: agentFor(c, agent) })} />
        </SettingRow>
        {agent && (
          <SettingRow title="Valeur">
            <TextInput wide value={agent} label="Valeur de l'agent utilisateur" onChange={(text) => setCopy({ ...copy, userAgent: textOrNull(text) })} />
          </SettingRow>
        )}
        <SettingRow title="Referer HTTP">
          <TextInput
            wide
            placeholder="Optionnel"
            label="Referer HTTP"
            value={String(prefOf(copy, 'httpReferer') ?? '')}
            onChange={(text) => setCopy(withPref(copy, 'httpReferer', textOrNull(text)))}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title="Zone dangereuse" icon={<TriangleAlert size={18} />}>
        <SettingRow title="Supprimer la liste de lecture" description="La suppression d'une liste de lecture ne peut pas être annulée.">
          <button className="btn btn-danger" onClick={() => void remove()}>
            Supprimer la liste de lecture
          </button>
        </SettingRow>
      </SettingGroup>
      {footer}
    </>
  );
}
