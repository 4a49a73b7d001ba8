<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>About</name>
    <message>
        <source>About Velotra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velotra release %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Analysis libraries release 1.6.2 build 05/03/2023</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>grams</source>
        <translation type="unfinished">grammes</translation>
    </message>
    <message>
        <source>cubic centimeters</source>
        <translation type="unfinished">centimètres cubes</translation>
    </message>
    <message>
        <source>Run in silence mode (no value needed). Exclude it for normal GUI run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sample ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sample date (ISO format).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sample weight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sample volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The measurement ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The input spectrum filename.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output path/[filename].</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The procedure filename.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration parameters &quot;offset slope quad&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user the silent run works for, needed with users support on; the password is read from standard input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display this help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid input filename entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter the input filename!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid sample ID entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample date is not set or not valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter the sample weight!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample weight is not set or not valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter the sample volume!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample volume is not set or not valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid measurement ID entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid procedure filename entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter the procedure filename!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid output filename entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not valid user name entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter all three calibration parameters!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: Not valid calibration offset, please check input!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: Not valid calibration slope, please enter a positive value!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: Not valid calibration quadratic parameter, please enter a non-negative value!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not entered, so input path/filename will be used!</source>
        <translation>non indiqué : le chemin et le nom du fichier d&apos;entrée seront utilisés !</translation>
    </message>
    <message>
        <source>no filename entered, so same as input filename will be used!</source>
        <translation>aucun nom de fichier donné : celui du fichier d&apos;entrée sera utilisé !</translation>
    </message>
</context>
<context>
    <name>DialogUserLogin</name>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Manual ROIs</source>
        <translation>Régions d&apos;intérêt manuelles</translation>
    </message>
    <message>
        <source>Show or hide manually added ROIs</source>
        <translation>Afficher ou masquer les régions d&apos;intérêt ajoutées à la main</translation>
    </message>
    <message>
        <source>Automatic ROIs</source>
        <translation>Régions d&apos;intérêt automatiques</translation>
    </message>
    <message>
        <source>Show or hide automatically added ROIs</source>
        <translation>Afficher ou masquer les régions d&apos;intérêt ajoutées automatiquement</translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no user signed in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total count rate: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to write nuclear library to disk!!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure this directory is writable:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velotra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nuclide library failed to load!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nuclear data library is not loaded yet, please wait a few seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>successfully done!</source>
        <translation>réussi !</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file handed over by another start was not opened: its path is not absolute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing analysis...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signing in...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: users support is on, so the silent run must name its user (option user)!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User signed in successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening spectrum file...</source>
        <translation>Ouverture du fichier de spectre...</translation>
    </message>
    <message>
        <source>ERROR: failed to open spectrum file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting sample parameters...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: the user does not hold the right &quot;%1&quot;!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open documents from a file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not available in this build</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nuclide identification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak fitting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quantification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acquisition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File does not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nuclide library is loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrum file opened successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drovix ZXML file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IAEA SPE file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ortec CHN file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canberra CNF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain text file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the document into a file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrum file saved successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: the user does not hold the right &quot;%1&quot; (%2)!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading procedure file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: Procedure file could not be read or does not exist!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Executing procedure...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure execution failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure execution successfully finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User signed in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: the administrator&apos;s initial password must first be replaced at a sign-in in the window!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: wrong user name or password!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: the users database cannot be used!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModelDockWidget</name>
    <message>
        <source>Analysis model</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Not available in this build.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NaI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LaBr&lt;sub&gt;3&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CeBr&lt;sub&gt;3&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SrI&lt;sub&gt;2&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CsI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bi&lt;sub&gt;4&lt;/sub&gt;Ge&lt;sub&gt;3&lt;/sub&gt;O&lt;sub&gt;12&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YAlO&lt;sub&gt;3&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gd&lt;sub&gt;2&lt;/sub&gt;SiO&lt;sub&gt;5&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CaF&lt;sub&gt;2&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CdWO&lt;sub&gt;4&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&lt;sub&gt;14&lt;/sub&gt;H&lt;sub&gt;10&lt;/sub&gt;O&lt;sub&gt;4&lt;/sub&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CdZn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CdZnTe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Si</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HPGe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium resolution </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low resolution </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High resolution </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nobody is signed in. Please sign in as a user who holds the right &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user %1 does not hold the right &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velotra</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SavePlotFileDialog</name>
    <message>
        <source>Width (pixels)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height (pixels)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keep aspect ratio</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpectrumPlotWidget</name>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy [keV]</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ToolActivityDecay</name>
    <message>
        <source>Activity decay</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ToolSumSpectra</name>
    <message>
        <source>Sum spectra</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TovrinSplitWidget</name>
    <message>
        <source>%1 channels, live time %2 s, real time %3 s, sample &quot;%4&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VARN::DeviceControlDockWidget</name>
    <message>
        <source>Device settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VARN::digitalOscilloscope</name>
    <message>
        <source>MCA Signal inspector</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dialogNukeLib</name>
    <message>
        <source>Nuclide library</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmPeakDataDockWidget</name>
    <message>
        <source>Peak data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmRoiDataDockWidget</name>
    <message>
        <source>ROI data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Application is already running...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be handed over:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File will be opened in the currently running application...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading inputs</source>
        <translation>Lecture des entrées</translation>
    </message>
    <message>
        <source>Sample ID</source>
        <translation>Identifiant de l&apos;échantillon</translation>
    </message>
    <message>
        <source>Sample date</source>
        <translation>Date de l&apos;échantillon</translation>
    </message>
    <message>
        <source>Sample weight</source>
        <translation>Masse de l&apos;échantillon</translation>
    </message>
    <message>
        <source>grams</source>
        <translation>grammes</translation>
    </message>
    <message>
        <source>Sample volume</source>
        <translation>Volume de l&apos;échantillon</translation>
    </message>
    <message>
        <source>cubic centimeters</source>
        <translation>centimètres cubes</translation>
    </message>
    <message>
        <source>Measurement ID</source>
        <translation>Identifiant de la mesure</translation>
    </message>
    <message>
        <source>spectrum filename</source>
        <translation>fichier du spectre</translation>
    </message>
    <message>
        <source>procedure filename</source>
        <translation>fichier de la procédure</translation>
    </message>
    <message>
        <source>output filename</source>
        <translation>fichier de sortie</translation>
    </message>
    <message>
        <source>calibration params</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>quad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NOTE: this overrides the energy calibration from the procedure!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: unattended answer &quot;%1&quot; to: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Execution options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running in silence mode...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running in normal GUI mode...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velotra</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
